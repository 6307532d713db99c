#pragma once

#include <QApplication>

namespace lyr {

// The workstation's application object. A failure that escapes an event
// handler is shown and the program goes on, as a clinic expects from its
// workstation, rather than ending the program in the middle of an exam.
class LyrApplication : public QApplication
{
    Q_OBJECT
public:
    LyrApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace lyr
