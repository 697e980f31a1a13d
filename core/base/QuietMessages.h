#pragma once
// Qt's own warnings (a missing XDG_RUNTIME_DIR and the like) are noise on a user's terminal.
// This keeps them away unless LUCEBOX_DEBUG is set; critical and fatal messages still show.
void installQuietQtMessages();
