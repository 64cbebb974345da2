// Checking a file of any kind: the table of readers tells from its first
// bytes and its name how to read it. What no row claims is text, which the
// Checker reads as it is; a document's reader turns it into text units that
// a Checker of UTF-8 text checks.
#pragma once

#include "ByteSource.h"
#include "CheckOptions.h"

#include <string>

namespace verbalint {

class Checker;

// Checks the file at path with checker. Throws ScanError of kind Open
// before any result when it cannot be opened for reading or is not a
// regular file; of kind Format when it is refused (not text, a damaged or
// legacy document, NUL bytes in what should be text); and of kind Read
// after the results of everything read before a read failed. A sink that
// returns SinkAction::Stop ends the check there, quietly. Errors thrown by
// the sink pass through; the file is closed on every way out.
void CheckFile(Checker& checker, const std::string& path, const RecordSink& sink, const CheckOptions& options = {});

// The same for the file at path, already open as source (which stays
// open). A format read out of order (a Word or Excel document) is opened
// again by its path, and refused at once when source cannot be read again
// (a FIFO would wait for a writer that has gone, or give other bytes).
void CheckFile(Checker& checker, ByteSource& source, const std::string& path, const RecordSink& sink,
               const CheckOptions& options = {});

// The same for a stream such as standard input, which can only be read once
// from start to end and whose name only labels it: its first bytes tell
// text from what is not, as for a file, and a format read out of order (a
// ZIP archive) or any other file that is not text is refused with a
// ScanError of kind Format rather than read as text. Formats known by a
// name's extension (CSV, HTML) are read as text.
void CheckStream(Checker& checker, ByteSource& source, const std::string& name, const RecordSink& sink,
                 const CheckOptions& options = {});

}  // namespace verbalint
