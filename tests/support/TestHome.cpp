/*
 * Saves HOME, points the process at a temporary folder and later puts the saved value back,
 * dropping cached defaults after each switch.
 */
#include "support/TestHome.h"

#include "platform/Home.h"
#include "platform/UserDefaults.h"

TestHome::TestHome()
    : m_oldHome(qgetenv("HOME"))
{
    qputenv("HOME", m_dir.path().toLocal8Bit());
    Home::setAccountHomeForTesting(m_dir.path());
    UserDefaults::resetForTesting();
}

TestHome::~TestHome()
{
    qputenv("HOME", m_oldHome);
    Home::setAccountHomeForTesting({});
    UserDefaults::resetForTesting();
}
