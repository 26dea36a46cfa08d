// Pictures of what the skin draws, saved into the build folder for a look at the layout,
// and checks that what the skin draws can be read: the current item of an open list,
// the arrows of a spin box, the caption of a button. For the test programs that use Qt.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSpinBox>
#include <algorithm>
#include <string>

namespace qvshot {

// Saves what the widget shows as <name>.png in the build folder's "screenshots".
inline void Save(QWidget* widget, const std::string& name)
{
    const QString folder = QStringLiteral(QV_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(widget->grab().save(folder + QLatin1Char('/') + QString::fromStdString(name) + ".png")) << name;
}

// The spread of brightness inside rect of image: near 0 for one colour (a text drawn in
// its own background's colour), large for dark text on light ground or the reverse.
inline int BrightnessSpread(const QImage& image, const QRect& rect)
{
    int low = 255, high = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const int v = qGray(image.pixel(x, y));
            low = std::min(low, v);
            high = std::max(high, v);
        }
    return high < low ? 0 : high - low;
}

// Opens the list, makes row its current (highlighted) item as the mouse would, saves a
// picture of the open list and checks that the current item's text stands out.
inline void CheckOpenList(QComboBox* box, int row, const std::string& name)
{
    ASSERT_NE(box, nullptr);
    ASSERT_LT(row, box->count()) << name;
    // The list rolls open over 150 ms when animated; the picture is of the open list.
    const bool animated = QApplication::isEffectEnabled(Qt::UI_AnimateCombo);
    QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false);
    box->showPopup();
    QApplication::processEvents();
    QAbstractItemView* view = box->view();
    const QModelIndex index = box->model()->index(row, box->modelColumn());
    view->setCurrentIndex(index);
    QApplication::processEvents();
    QWidget* popup = view->window();
    EXPECT_TRUE(popup->isVisible()) << name;
    Save(popup, name);
    const QImage image = popup->grab().toImage();
    const QPoint origin = view->viewport()->mapTo(popup, QPoint(0, 0));
    const QRect item = view->visualRect(index).intersected(view->viewport()->rect()).translated(origin);
    EXPECT_FALSE(item.isEmpty()) << name;
    // Inside the item's edges, which a frame around it may draw: the text on its ground.
    EXPECT_GT(BrightnessSpread(image, item.adjusted(4, 3, -4, -3)), 100) << name << ": the current item cannot be read";
    box->hidePopup();
    QApplication::processEvents();
    QApplication::setEffectEnabled(Qt::UI_AnimateCombo, animated);
}

// Each arrow button of the spin box shows an arrow: something dark on its light face.
inline void CheckSpinArrows(QAbstractSpinBox* box, const std::string& name)
{
    ASSERT_NE(box, nullptr);
    const QImage image = box->grab().toImage();
    QStyleOptionSpinBox option;
    option.initFrom(box);
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame |
                         QStyle::SC_SpinBoxEditField;
    option.buttonSymbols = box->buttonSymbols();
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    option.frame = box->hasFrame();
    for (QStyle::SubControl part : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
        const QRect button = box->style()->subControlRect(QStyle::CC_SpinBox, &option, part, box);
        ASSERT_GE(button.width(), 8) << name;
        ASSERT_GE(button.height(), 5) << name;
        EXPECT_GT(BrightnessSpread(image, button.adjusted(2, 1, -2, -1)), 100)
            << name << (part == QStyle::SC_SpinBoxUp ? ": no up arrow" : ": no down arrow");
    }
}

// The button's caption fits inside the room its padding leaves.
inline void CheckCaptionFits(QPushButton* button)
{
    ASSERT_NE(button, nullptr);
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    EXPECT_GE(room.width(), button->fontMetrics().horizontalAdvance(button->text()))
        << button->objectName().toStdString() << " shows only part of \"" << button->text().toStdString() << "\"";
}

}  // namespace qvshot
