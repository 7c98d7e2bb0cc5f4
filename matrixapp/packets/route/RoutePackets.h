// The route family: the packets of the connection protocol between user
// stations, switches and server pods (RouteRequest to RouteAdd, RoutePod,
// CipStatus and CipReply). Their receive actions hand the decoded fields to
// the route handler (RouteActions).
#pragma once

class CommandRegistry;

// Registers the family's receive-side classes; RouteAddDone and
// RouteRemoveDone are never built from received bytes.
void registerRoutePackets(CommandRegistry& commands);
