#pragma once
// The configuration form and its signature picker driven as a user does: their controls by name,
// clicks where a user would click, typing into the RUT field, and a choice in the picker.

#include "config.h"
#include "firmas.h"
#include "modalcloser.h"
#include "picturebox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

namespace ConfigTest
{

template <typename T = QWidget> T* Child(const char* name)
{
    return FConfig ? FConfig->findChild<T*>(QLatin1String(name)) : nullptr;
}
inline QLineEdit* Edit(const char* name)
{
    return Child<QLineEdit>(name);
}
inline QComboBox* Combo(const char* name)
{
    return Child<QComboBox>(name);
}
inline QCheckBox* Check(const char* name)
{
    return Child<QCheckBox>(name);
}
inline TPictureBox* Picture(const char* name)
{
    return Child<TPictureBox>(name);
}
inline void Click(const char* button)
{
    Child<QPushButton>(button)->click();
}
// A click on an image or on a check box, where a user would click.
inline void MouseClick(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier,
                      qobject_cast<QCheckBox*>(w) ? QPoint(8, w->height() / 2) : w->rect().center());
}

// Types into the RUT field and leaves it, as a user does.
inline void TypeRut(const QString& digits)
{
    Edit("TxtRut")->setFocus();
    QTest::keyClicks(Edit("TxtRut"), digits);
    Edit("TxtHsmUrl")->setFocus();
}

template <typename T = QWidget> T* PickerChild(const char* name)
{
    return FFirmas ? FFirmas->findChild<T*>(QLatin1String(name)) : nullptr;
}

// The picker's tiles in their order, and the image each holds.
inline QList<TPictureBox*> Tiles()
{
    QList<TPictureBox*> tiles;
    QWidget* contents = PickerChild<QScrollArea>("ScrollBox1")->widget();
    for (int i = 0; i < contents->layout()->count(); ++i)
        if (auto* tile = qobject_cast<TPictureBox*>(contents->layout()->itemAt(i)->widget()))
            tiles << tile;
    return tiles;
}
inline TPictureBox* ImageOf(TPictureBox* tile)
{
    return tile->findChild<TPictureBox*>();
}

// Ticks "visible signature" and, in the picker that opens, chooses the tile at index. False when
// no picker opened or it offered no such tile.
inline bool PickSignatureImage(int index)
{
    bool chosen = false;
    ModalCloser picker([&](QWidget* window) {
        if (window != FFirmas || Tiles().size() <= index)
            return;
        MouseClick(ImageOf(Tiles()[index]));
        PickerChild<QPushButton>("CmdSeleccionar")->click();
        chosen = true;
    });
    MouseClick(Check("ChkVisibleSignature"));
    return picker.seen() == 1 && chosen;
}

} // namespace ConfigTest
