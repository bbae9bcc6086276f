/*
 * Declares the command objects of shelfctl, so that other code can name them without their
 * definitions. The extern matters: a const object at namespace scope otherwise has internal
 * linkage, and a use in another source file would not link.
 */
#pragma once
// Every command of shelfctl, each defined in the file of its name.
#include "tools/shelfctl/command.h"

extern const CommandSpec kChatCommand;
extern const CommandSpec kAddCommand;
extern const CommandSpec kRmCommand;
extern const CommandSpec kMvCommand;
extern const CommandSpec kRetitleCommand;
extern const CommandSpec kPageCommand;
extern const CommandSpec kModifyCommand;
extern const CommandSpec kSendCommand;
extern const CommandSpec kListCommand;
extern const CommandSpec kFindCommand;
extern const CommandSpec kExportCommand;
extern const CommandSpec kImportCommand;
extern const CommandSpec kBackupsCommand;
extern const CommandSpec kRestoreCommand;
extern const CommandSpec kEditCommand;
extern const CommandSpec kSyncSetupCommand;
extern const CommandSpec kSyncCommand;
extern const CommandSpec kMergeCommand;
extern const CommandSpec kCheckCommand;
extern const CommandSpec kDedupeCommand;
