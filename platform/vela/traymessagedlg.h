#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;
class QToolButton;

// A short notification in the lower right corner of the screen: frameless, non-modal, never
// takes the focus, closes itself after Duration() ms (or on a click, or its close button).
// One tip is shown at a time; a new one replaces it. showTip may be called from any thread;
// the tip itself lives on the GUI thread.
class TrayMessageDlg : public QWidget
{
    Q_OBJECT

public:
    // The kinds the program passes as the number of showTip.
    enum TipKind {
        TipSuccess = 1,
        TipInformation = 2,
        TipWarning = 3,
        TipUpdate = 5,
        TipInstance = 8
    };

    static constexpr int DEFAULT_DURATION_MS = 5000;

    // Shows the tip and returns at once. An empty title shows "提示". The text may be rich
    // text; its links open in the browser. Without autoClose the tip stays until it is closed.
    static void showTip(const QString &title, const QString &text, int number = TipInformation,
                        bool autoClose = true);
    // The tip on screen, null when none.
    static TrayMessageDlg *Current();
    // How long later tips stay; 0 or less restores DEFAULT_DURATION_MS.
    static void SetDuration(int ms);
    static int Duration();

    QString Title() const;
    QString Text() const;
    int Kind() const { return m_kind; }
    // Milliseconds until the tip closes itself; -1 when it does not.
    int RemainingMs() const;

protected:
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    TrayMessageDlg(const QString &title, const QString &text, int kind, bool autoClose);
    static void ShowOnGuiThread(const QString &title, const QString &text, int kind,
                                bool autoClose);
    void Retranslate();
    void PlaceOnScreen();

    QString m_givenTitle;
    int m_kind;
    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_text = nullptr;
    QToolButton *m_close = nullptr;
    QTimer m_closeTimer;

    static QPointer<TrayMessageDlg> s_current;
};
