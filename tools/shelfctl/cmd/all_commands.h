/*
 * Lets other files refer to the command objects without knowing how they are defined. A
 * namespace-scope const is private to its file by default, so these extern declarations are what
 * give the definitions including this header external linkage.
 */
#pragma once
// Every command of shelfctl, each defined in the file of its name.
#include "tools/shelfctl/command.h"

extern const Command kChatCommand;
extern const Command kAddCommand;
extern const Command kRmCommand;
extern const Command kMvCommand;
extern const Command kRetitleCommand;
extern const Command kPageCommand;
extern const Command kModifyCommand;
extern const Command kSendCommand;
extern const Command kListCommand;
extern const Command kFindCommand;
extern const Command kExportCommand;
extern const Command kImportCommand;
extern const Command kBackupsCommand;
extern const Command kRestoreCommand;
extern const Command kEditCommand;
extern const Command kSyncSetupCommand;
extern const Command kSyncCommand;
extern const Command kMergeCommand;
extern const Command kCheckCommand;
extern const Command kDedupeCommand;
