#pragma once

// The station's own working folders. The PC is shared: a folder another account made (or can
// write) could hold a planted port map, or a label file swapped for a link to a secret between
// its writing and its printing. So the station's folders live under its own account's runtime
// folder ($XDG_RUNTIME_DIR, made by the system with mode 0700), else under its data folder
// (~/.local/share/tavro, made 0700), never in the shared temporary folder.
//
// Threads: any thread.

#include <QString>

namespace tavro::db {

// The folder `name` (the station folder "ORVALINE", the label folder "TAVRO") under the base
// above, made with mode 0700 when missing, with a trailing "/". A folder that exists must be a
// real folder (not a link) owned by this account that no other account can write; the base as
// well. Raises std::runtime_error naming the folder and what is wrong with it otherwise.
QString privateFolder(const QString &name);

// The same under the data folder (~/.local/share/tavro) even when a runtime folder exists:
// for what must outlive a reboot, which empties the runtime folder.
QString privateDataFolder(const QString &name);
// The path privateDataFolder gives, without a trailing "/", made or checked: for a reader that
// must leave the account's folders as they are.
QString privateDataFolderPath(const QString &name);

// A folder named by a setting, made 0700 when missing and checked as above (its parents are the
// setting's business).
QString checkedPrivateFolder(const QString &path);

// The check alone, on a file a station reads its settings from (a port map): owned by this
// account or by root, writable by nobody else. Empty when it holds, else what is wrong.
QString unsafeFileReason(const QString &path);

} // namespace tavro::db
