#pragma once

#include <QString>

// The reference material a check looks at when it has not been told one: a material that one of the
// session's selection groups is named after. Reference-material groups come first, and among them a
// material no channel is calibrated against (a check of the calibrant against itself tells nothing);
// `requiredValue`, when given, leaves out materials without a value of that name (an age check needs
// "Age"). Empty when no group names such a material. The settings panels show the same choice, so a
// first run without opening them checks what they would show.
QString qaqcSessionMaterial(const QString& requiredValue = QString());
