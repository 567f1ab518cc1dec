#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh home folder for one test case: HOME and the account home point into it, and the
// defaults stores forget what they cached, until the fixture goes away.
class TestHome
{
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome &) = delete;
    TestHome &operator=(const TestHome &) = delete;

    QString path() const { return m_dir.path(); }
    QString file(const QString &relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
};
