#pragma once
// One way from a loaded project to the record that a transfer, an export and a render work from,
// the same for the window and the command line: the configuration's values, the form's exchange
// rules (a check value outside 0..2 unchecks, a list index without an entry leaves no selection),
// usable display options (pixel height 12 or 16, rotation 0/90/180/270, brightness 1..5), and
// the project's folder as the place relative picture paths are taken from.
#include "core/project/MessageTable.h"

// The values a row's values become on their way through the form's controls and back.
void ApplyExchangeRules(ProjectState& state);

// The record for a project as loaded from projectPath (empty for a new, untitled project).
CMessageTable RecordFromProject(const ProjectState& project, const QString& projectPath,
                                const Configuration& configuration, const QString& languageSection);

// A picture path of a row or an image logo, taken relative to folder when it is relative.
QString ResolvePicturePath(const QString& path, const QString& folder);
