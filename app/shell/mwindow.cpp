#include "mwindow.h"

#include <QCheckBox>

MWindow::MWindow(QWidget *parent) : QMainWindow(parent)
{
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
}

MWindow::~MWindow()
{
    delete m_checkBox;
}
