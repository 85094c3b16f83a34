/*
 * Declares a tree item that stores four independent values for its caller beside Qt's own item
 * data. The item never interprets them, and copying or assigning carries them along.
 */
#pragma once

#include "utilbase_global.h"

#include <QColor>
#include <QTreeWidgetItem>
#include <QVariant>

// A tree item with a payload: a number, a pointer (not owned), an int and a variant.
class UTILBASE_EXPORT CTreeWidgetItem : public QTreeWidgetItem
{
public:
    // With checkable set, column 0 gets a check box that starts unchecked.
    CTreeWidgetItem(QTreeWidget *parent, QTreeWidgetItem *preceding, const QString &text,
                    int type = 0, bool checkable = false);
    CTreeWidgetItem(QTreeWidgetItem *parent, QTreeWidgetItem *preceding, const QString &text,
                    int type = 0);
    CTreeWidgetItem(const CTreeWidgetItem &other);
    CTreeWidgetItem &operator=(const CTreeWidgetItem &other);
    ~CTreeWidgetItem() override;

    // Appends a child of type 0, which this item owns.
    CTreeWidgetItem *AddChild(const QString &text);
    // Gives null when there are no children.
    QTreeWidgetItem *lastItem() const;
    // Covers the item itself and all its descendants.
    void ClearSelected();
    void SetItemColor(const QColor &colour, int column);

    quint32 GetItemUInt() const { return m_uint; }
    void SetItemUInt(quint32 value) { m_uint = value; }
    void *GetItemData() const { return m_data; }
    void SetItemData(void *data) { m_data = data; }
    int GetItemValue() const { return m_value; }
    void SetItemValue(int value) { m_value = value; }
    QVariant GetItemVariant() const { return m_variant; }
    void SetItemVariant(const QVariant &variant) { m_variant = variant; }

private:
    // The start value has all bits set, so a stored 0 differs from a number not yet set.
    quint32 m_uint = 0xFFFFFFFF;
    void *m_data = nullptr;
    int m_value = -1;
    QVariant m_variant;
};
