// The update family: the control packets of a firmware-update cycle
// (SoftwareUpdateStatus, SoftwareUpgrade, SoftwareUpdateMultipleNet,
// SoftwareUpdateResultNet) and the transfer packets of block-wise downloads
// (TransferException, TransferRequest, TransferSend and their Uid forms).
// Their receive actions hand update-cycle packets to the update
// coordinator (UpdateActions).
#pragma once

class CommandRegistry;

void registerUpdatePackets(CommandRegistry& commands);
