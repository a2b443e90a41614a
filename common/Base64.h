#pragma once

#include <QByteArray>

// Connection values in the configuration file are stored base64-encoded.
QByteArray Base64Encode(const QByteArray &value);

// Lenient decoding, as the suite has always read its files: every character outside the
// standard alphabet counts as 63, "=" is padding only as third or fourth character of the last
// group, and pad bits are ignored. A trailing group of two or three characters (a value whose
// padding was stripped) yields one or two bytes; a single trailing character is ignored.
QByteArray Base64Decode(const QByteArray &text);
