#pragma once

#include <QWidget>

class AirDropState;
class DiagnosticsList;
class DropZone;
class GlassSection;
class HistoryList;
class QLabel;
class QPushButton;
class Sender;
class SegmentedPicker;
class VLStatusDot;

// The Home tab: the status header (dot, summary, "Check"), the send section with the drop zone,
// the visibility section, the diagnostics, the send history and a footnote. Everything it shows
// comes from the shared AirDrop state and sender; it only reads them and calls their operations,
// and refills itself whenever either publishes.
class MainView : public QWidget
{
    Q_OBJECT
public:
    explicit MainView(AirDropState &state, Sender &sender, QWidget *parent = nullptr);
    // The shared state and sender.
    explicit MainView(QWidget *parent = nullptr);

    DropZone *dropZone() const { return m_drop; }
    DiagnosticsList *diagnostics() const { return m_diagnostics; }
    HistoryList *history() const { return m_history; }
    SegmentedPicker *visibilityPicker() const { return m_picker; }

private:
    QWidget *makeHeader();
    GlassSection *makeVisibility();
    void refresh();

    AirDropState &m_state;
    Sender &m_sender;
    VLStatusDot *m_dot = nullptr;
    QLabel *m_summary = nullptr;
    SegmentedPicker *m_picker = nullptr;
    QLabel *m_hint = nullptr;
    QLabel *m_note = nullptr;
    DropZone *m_drop = nullptr;
    DiagnosticsList *m_diagnostics = nullptr;
    HistoryList *m_history = nullptr;
};
