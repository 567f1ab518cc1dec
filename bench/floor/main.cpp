// The floor of a Qt tray program: an application, one drawn 22 px icon and a one-item menu,
// shown, and nothing else. bench/startup.sh measures it beside the app, so that the app's
// start-up cost reads against what Qt and the tray alone take.
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);

    QPixmap picture(22, 22);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x8E, 0x8E, 0x93));
        painter.drawEllipse(QRectF(4, 4, 14, 14));
    }

    QMenu menu;
    menu.addAction(QStringLiteral("Quit"), &application, &QCoreApplication::quit);

    QSystemTrayIcon tray { QIcon(picture) };
    tray.setContextMenu(&menu);
    tray.show();
    return application.exec();
}
