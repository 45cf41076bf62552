#pragma once

// Which addresses leave for the browser or the network: web pages only.
// Language files, feeds and pages may name anything (local files, scripts,
// other schemes); those are never opened or fetched.

#include <QUrl>

// True for an http or https address with a host.
bool TLIsWebAddress(const QUrl &url);

// The web page named by a localisation constant, or an invalid address when
// the constant holds no web page (empty, another scheme, no host).
QUrl TLWebPageAddress(const char *constName);
