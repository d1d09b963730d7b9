#include "editors/editorlogging.h"

const QLoggingCategory& lcEditors()
{
    static const QLoggingCategory category("ostrel.ui.editors", QtWarningMsg);
    return category;
}
