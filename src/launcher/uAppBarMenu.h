// The launcher bar's context menu: run, run elevated, go to the item, add a
// separator or programs, edit, remove one item or all of them.
#pragma once
