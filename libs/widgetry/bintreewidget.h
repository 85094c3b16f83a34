#pragma once

#include "widgetry_global.h"
#include "bininfo.h"

#include <QList>
#include <QPersistentModelIndex>
#include <QTreeWidget>

class BinDelegate;

// Editable flat list of the files of one flash-programming job: flash address, file size,
// CRC, used range and path per row. Rows can be reordered by dragging; a .hex, .bin or .txt
// file dragged in from outside becomes the current row's file.
//
// A row whose file cannot be read (missing, not a plain file, unreadable, too large, or a
// HEX file that does not convert) shows no CRC; its path is drawn in red and the reason
// appears in the tip of the CRC and path columns.
class WIDGETRY_EXPORT BinTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    enum Column {
        ColAddr = 0,
        ColSize = 1,
        ColCrc = 2,
        ColRange = 3,
        ColPath = 4,
        ColCount = 5,
    };

    // Largest plain file whose CRC the list computes.
    static constexpr qint64 kMaxFileSize = qint64(1) << 30;

    explicit BinTreeWidget(QWidget *parent = nullptr);
    ~BinTreeWidget() override;

    void Init();
    void LoadLanguage(bool english);

    QTreeWidgetItem *Add();
    void Del(QTreeWidgetItem *item);
    void DelAll();
    void DelSelected();
    void CopyCrc(QTreeWidgetItem *item);

    QString GetText(int row, int column);
    void SetText(int row, int column, const QString &text);

    QList<BinInfo> GetBinInfos(bool *ok = nullptr);
    void SetBinInfos(const QList<BinInfo> &infos);
    // One line "addr,path,start,end;..." in row order. In the address and path fields
    // "%", "," and ";" are written as "%25", "%2C" and "%3B".
    QString GetBinInfosDesc();
    void SetBinInfosDesc(const QString &desc);

    // Re-reads the file of a row: size, CRC, or the row's error state.
    void pathChanged(int row, const QString &path);
    void DropEnterFile(QDragEnterEvent *event);

    // Why the row's file could not be read; empty when it was read.
    QString FileError(int row) const;

signals:
    void sig_changed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void changeEvent(QEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void contextMenuRequested(const QPoint &pos);
    void showTip(QModelIndex index);
    QString joinFileSection(int start, int end);
    bool splitFileSection(const QString &text, int &start, int &end);

    bool IsOwnRow(QTreeWidgetItem *item) const;
    void RemoveSelectedRows();
    bool ReadFileData(const QString &path, QByteArray &data, QString &error);
    void SetFileError(int row, const QString &error);

    BinDelegate *m_delegate = nullptr;
    QPersistentModelIndex m_dragRow;
};
