#pragma once

class QHBoxLayout;
class QPushButton;
class QWidget;

// The button row of the shell's dialogs: a stretch, then "btnOK" "确定" and "btnCancel" "取消"
// with their icons, made as children of the dialog.
QHBoxLayout *MakeOkCancelRow(QWidget *dialog, QPushButton *&ok, QPushButton *&cancel);
