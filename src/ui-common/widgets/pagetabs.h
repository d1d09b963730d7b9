#pragma once

#include "ostrelui_global.h"

#include <QString>

class OstrelTabBar;
class QStackedWidget;
class QWidget;

// Builds one tab of a page that shows a row of tabs over a stack of pages: an OstrelAction of the
// holder with the translated title (keeping the English one for retranslation), checkable, which
// shows `page` of the stack when triggered. Tabs appear in the order of the calls; checking one
// unchecks the others. `page` is already on the stack.
OSTREL_UI_COMMON_EXPORT void addPageTab(QWidget* holder, OstrelTabBar* typeNavigation, QStackedWidget* stackedWidget,
                                        const QString& title, QWidget* page, bool checked, QString englishTitle);

// The page holders (data, export and results pages) keep a form with a tab bar `typeNavigation`
// and a stacked widget `stackedWidget`; this form of the call takes them from it.
template <typename Form>
void addPageTab(QWidget* holder, Form* form, const QString& title, QWidget* page, bool checked, QString englishTitle)
{
    addPageTab(holder, form->typeNavigation, form->stackedWidget, title, page, checked, std::move(englishTitle));
}
