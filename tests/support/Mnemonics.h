// The keyboard mnemonics of a window (the letter after '&' in a caption, taken with Alt):
// two visible controls of one window with the same letter leave Alt+letter moving the
// focus between them, and neither acts. For the test programs that use Qt.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>
#include <map>
#include <string>
#include <vector>

namespace qvkeys {

// Alt+letter of a caption ("&&" is a plain '&'), empty when it has none.
inline QKeySequence MnemonicOf(const QString& caption)
{
    return QKeySequence::mnemonic(caption);
}

// Every visible control of window that takes a mnemonic, as "name \"caption\"" by key.
// Labels take one only when they lead to a buddy; the tabs of a tab bar each take their own.
inline std::map<QString, std::vector<std::string>> VisibleMnemonics(QWidget* window)
{
    std::map<QString, std::vector<std::string>> keys;
    auto add = [&keys](const QString& caption, const QObject* owner) {
        const QKeySequence key = MnemonicOf(caption);
        if (!key.isEmpty())
            keys[key.toString()].push_back(owner->objectName().toStdString() + " \"" + caption.toStdString() + "\"");
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isVisibleTo(window))
            continue;
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            add(button->text(), button);
        else if (auto* label = qobject_cast<QLabel*>(w); label != nullptr && label->buddy() != nullptr)
            add(label->text(), label);
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            add(group->title(), group);
        else if (auto* tabs = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->isTabVisible(i))
                    add(tabs->tabText(i), tabs);
    }
    return keys;
}

// Fails for every key that two visible controls of window share. Only the current page of
// a tab widget is visible, so each page of each tab widget is looked at in turn.
inline void ExpectNoSharedMnemonic(QWidget* window, const std::string& where)
{
    auto check = [&](const std::string& view) {
        for (const auto& [key, owners] : VisibleMnemonics(window)) {
            if (owners.size() < 2)
                continue;
            std::string list;
            for (const std::string& owner : owners)
                list += (list.empty() ? "" : ", ") + owner;
            ADD_FAILURE() << view << ": " << key.toStdString() << " is taken by " << list;
        }
    };
    check(where);
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        if (tabs->window() != window || !tabs->isVisibleTo(window))
            continue;
        const int current = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabVisible(i))
                continue;
            tabs->setCurrentIndex(i);
            check(where + ", tab " + std::to_string(i) + " of " + tabs->objectName().toStdString());
        }
        tabs->setCurrentIndex(current);
    }
}

// The same for the items of a menu, which is a window of its own when it opens.
inline void ExpectNoSharedMnemonic(QMenu* menu, const std::string& where)
{
    std::map<QString, std::vector<std::string>> keys;
    for (QAction* action : menu->actions()) {
        const QKeySequence key = MnemonicOf(action->text());
        if (action->isVisible() && !action->isSeparator() && !key.isEmpty())
            keys[key.toString()].push_back(action->objectName().toStdString() + " \"" + action->text().toStdString() + "\"");
    }
    for (const auto& [key, owners] : keys)
        EXPECT_EQ(owners.size(), 1u) << where << ": " << key.toStdString() << " is taken by " << owners.front()
                                     << " and " << owners.back();
}

}  // namespace qvkeys
