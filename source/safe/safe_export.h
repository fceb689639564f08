// The record view's export and import commands: the shown entry or the
// whole store written as comma-separated text to a file (FItm, FSto) or to
// the handheld's memo pad (XItm, XSto), and entries read back from such a
// file (FImp) or memo (Impo) into the store shown.
//
// An export writes every secret of the entries in the clear: the file is
// created readable by its owner only and appears under its name only once
// it is complete. An import reads at most kImportLimit bytes and adds what
// it could read up to the first line that is not a row.
//
// Runs inside the record view's form loop; single-threaded.
#pragma once

#include "source/safe/safe_view.h"

// Runs command for the view when it is one of the six above. True when it
// was one of them (handled, whatever the user chose), false otherwise.
bool SAFE_ExportCommand(SafeView* view, FourCC command);
