#pragma once

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

namespace editorfonts {

// The system's fixed-pitch font. Some platforms (the headless one among them) report a proportional
// font for it; font matching is then asked for any monospace family.
inline QFont fixedPitchFont()
{
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (!QFontInfo(fixed).fixedPitch()) {
        fixed.setFamily(QStringLiteral("monospace"));
        fixed.setStyleHint(QFont::TypeWriter);
    }
    return fixed;
}

} // namespace editorfonts
