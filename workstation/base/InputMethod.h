#pragma once

#include <QString>

class QWidget;

// Input methods follow the operator's preference (ShuRuFa of the operator's account): text
// fields open the input method, grids, lists, combo boxes, number and date fields close it.
// An operator without a preference leaves every control as designed. Controls that decide for
// themselves (password fields, the code box of the tariff dialog) carry the property
// kInputMethodFixed and are left alone.
void ApplyInputMethod(QWidget *window, const QString &shuRuFa);

// The property that exempts a control from ApplyInputMethod.
inline constexpr char kInputMethodFixed[] = "morvathInputMethodFixed";
// The property in which a text field keeps the name of the input method it should open: Qt
// switches input methods on and off per control but leaves the choice of the method to the
// platform's input-method framework.
inline constexpr char kInputMethodName[] = "morvathInputMethodName";

// Whether the control is an edit for numbers (a line edit with a validator, a spin box or a
// date or time edit): such controls take no input method.
bool IsNumberField(const QWidget *widget);
