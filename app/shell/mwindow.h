#pragma once

#include <QCheckBox>
#include <QMainWindow>
#include <QPointer>

// One tab page: a bare main window without a central widget whose docks hold the data windows
// placed on the page. It owns the check box of its tab, which tells whether the page is active.
class MWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MWindow(QWidget *parent = nullptr);
    ~MWindow() override;

    QCheckBox *CheckBox() const { return m_checkBox; }
    void SetCheckBox(QCheckBox *box) { m_checkBox = box; }

    // The layout the page was given from a project (Base64 texts of its geometry and dock
    // state, empty when none). A page is laid out at its real size only when it is first
    // shown: until then what it would save is the layout of a widget of no size, and the
    // layout it was given is what it still has.
    void SetGivenLayout(const QString &geometry, const QString &state);
    bool WasShown() const { return m_shown; }
    QString GivenGeometry() const { return m_givenGeometry; }
    QString GivenState() const { return m_givenState; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool LeavesADockOut() const;

    // The tab bar holds the box while the page is a tab (and deletes it when it goes first).
    QPointer<QCheckBox> m_checkBox;
    QString m_givenGeometry;
    QString m_givenState;
    bool m_shown = false;
};
