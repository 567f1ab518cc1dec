#pragma once

#include <QString>

// The two home-folder rules the suite relies on. Shared suite files (the hub, the look file,
// preferences) follow HOME when it is set; a few system files are found through the account's
// own home directory, which ignores HOME. Both can be pointed elsewhere by tests.
namespace Home {

// HOME when set and not empty, else the account's home directory.
QString environment();

// The account's home directory from the password database. The variable VL_TEST_PASSWD_HOME,
// set only by the test harness, replaces it so that no test reads the real home.
QString account();

// The user's Application Support folder: Library/Application Support under the environment home.
QString applicationSupport();

void setAccountHomeForTesting(const QString &path); // empty: back to the real rule

} // namespace Home
