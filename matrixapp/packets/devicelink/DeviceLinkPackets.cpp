/*
 * Ties each device-link command byte to a builder for its receive-side class, so that received
 * bytes become an object whose process() carries out the action. The Zor classes are registered
 * rather than their bases, because they are the ones that override process().
 */
#include "matrixapp/packets/devicelink/DeviceLinkPackets.h"

#include "matrixapp/packets/CommandRegistry.h"
#include "matrixapp/packets/devicelink/ComponentIdRequest.h"
#include "matrixapp/packets/devicelink/ComponentIdResponse.h"
#include "matrixapp/packets/devicelink/DeviceEcho.h"
#include "matrixapp/packets/devicelink/DevicePing.h"
#include "matrixapp/packets/devicelink/PeripheralStatusRequest.h"

void registerDeviceLinkPackets(CommandRegistry& commands) {
  commands.add(DevicePing::kCommand, buildFromBytes<DevicePingZor>);
  commands.add(DeviceEcho::kCommand, buildFromBytes<DeviceEchoZor>);
  commands.add(ComponentIdRequest::kCommand, buildFromBytes<ComponentIdRequestZor>);
  commands.add(ComponentIdResponse::kCommand, buildFromBytes<ComponentIdResponseZor>);
  commands.add(PeripheralStatusRequest::kCommand, buildFromBytes<PeripheralStatusRequestZor>);
}
