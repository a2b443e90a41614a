#pragma once

#include "RuleLayout.h"

#include <QList>
#include <QString>

// Ready-made column rules for PBX families that hotels have, each taken from its family's
// public documentation of the call record. A preset writes the whole rule, the model name and
// the extraction mode; the operator then adjusts what the installation prints differently.
struct RulePreset
{
    QString name;     // "panasonic-kx"
    QString model;    // PBXfst written with it
    QString mode;     // "0" position, "1" separator
    QString summary;  // what it reads, one line
    RuleTexts rule;   // every column of RuleColumns()
};

const QList<RulePreset> &RulePresets();

// The preset of that name (compared without case); nullptr when none.
const RulePreset *FindRulePreset(const QString &name);
