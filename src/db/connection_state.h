#pragma once

// Telling a lost database connection from a refused statement.
//
// A lost connection (server stopped or restarted, network cut) is no fault of the work in hand:
// the caller reconnects and does it again. A statement the server refused is that work's own
// failure.
//
// Threads: any thread; each works on its own connection of "Data_Base".

#include <QString>

namespace tavro::db {

class DatabaseError;

// The error came from a connection that no longer works: its text says so, or a trivial
// statement on the calling thread's connection fails as well.
bool connectionLost(const DatabaseError &error);
// Only the text: the server's and the client library's words for a connection that went away.
bool connectionLostText(const QString &text);
// A trivial statement works on the calling thread's connection (opened when there is none).
bool connectionAnswers();

} // namespace tavro::db
