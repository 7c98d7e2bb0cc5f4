// The database request family: Database (0x60), DatabaseResult (0x61),
// DatabaseClearRequired (0x6F) and the cluster list (0x6E).
#pragma once

class CommandRegistry;

void registerDatabasePackets(CommandRegistry& commands);
