// The part of a window's check that needs no window toolkit: it runs checks
// on background threads and hands what they find to the window's thread in
// batches, in the order found.
//
// A check never touches the window. It puts its updates (result records,
// progress, its end) into a queue and asks the window's thread, through the
// post hook, to call Deliver(). Deliver() takes updates for one slice of
// time and hands them to the callbacks, then posts itself again if more are
// waiting, so the window keeps answering however fast results come. A check
// that gets far ahead of the window waits until the window catches up.
// Destroying the session tells its checks to stop; nothing more reaches the
// callbacks.
//
// The words are compiled once per code page, by the first check that needs
// them; every later check clones that compiled check, so a click costs no
// compiling and no filling of decoding tables.
//
// Each toolkit supplies only the hook: Qt queues a call to Deliver() on the
// object that owns the session; a Win32 window posts itself a message and
// calls Deliver() when it arrives.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CheckSetup.h"
#include "DecodeReport.h"
#include "Finding.h"

namespace verbalint::window {

class CheckSession {
public:
    // Asks the window's thread to call Deliver() once, soon, from its message
    // loop. It is called from check threads and from Deliver() itself, with
    // the session's lock held: it must return at once and must not call into
    // the session. It is never called once the destructor has begun. A post
    // that is still pending when the session is destroyed must be dropped by
    // the toolkit (Qt drops events for a deleted receiver; a Win32 window
    // ignores the message once its session is gone).
    using Post = std::function<void()>;

    // Called on the window's thread, from Deliver() only. They may call
    // Start(), but must not destroy the session.
    struct Callbacks {
        // Results of one check, in the order found. The callback may move
        // what it keeps out of the records.
        std::function<void(int check, std::vector<Finding>& records)> results;
        // The check has read bytesRead of a file of fileSize bytes (fileSize
        // is 0 when the size is not known).
        std::function<void(int check, std::uint64_t bytesRead, std::uint64_t fileSize)> progress;
        // The check is over. reason is empty when it went to the end, else
        // why it failed, in UTF-8; path is the path as the window shows it.
        std::function<void(int check, std::string_view path, std::string_view reason)> finished;
        // Just before finished: how the file was decoded, and how many of
        // its bytes did not decode.
        std::function<void(int check, const DecodeReport& report)> decoded;
        // Just before finished, when the check read pictures: how many of
        // them held no text.
        std::function<void(int check, std::uint64_t withoutText)> pictures;
    };

    // Longest time Deliver() spends before it lets the window run again.
    static constexpr std::chrono::milliseconds kSlice{8};

    CheckSession(Post post, Callbacks callbacks, std::chrono::milliseconds slice = kSlice);
    // Tells the session's checks to stop and drops what they queued. Call
    // it on the window's thread, not from inside a callback.
    ~CheckSession();
    CheckSession(const CheckSession&) = delete;
    CheckSession& operator=(const CheckSession&) = delete;

    // Starts one check on a new thread and returns its number (1, 2, ...).
    // path goes to the engine as it is: bytes on Linux, UTF-8 on Windows.
    // setup is everything it is compiled from: the entries, the user's
    // lists, the allowed phrases, variants and the code page (empty for the
    // system's). shownPath is the path in UTF-8 as the window
    // shows it, handed back when it fails; empty means path itself. Every
    // started check ends with exactly one finished callback, unless the
    // session is destroyed first.
    int Start(std::string path, CheckSetup setup, std::string shownPath = {});
    // The same with the setup made on the check's own thread, before it is
    // compiled: reading the user's lists and taking them apart costs the
    // window nothing. An exception from makeSetup fails the check.
    int Start(std::string path, std::function<CheckSetup()> makeSetup, std::string shownPath = {});

    // Hands waiting updates to the callbacks; called on the window's thread
    // when a post arrives.
    void Deliver();

    // Bytes of records and texts queued for the window and not yet delivered.
    std::size_t QueuedBytes() const;

    // Checks still running in this process, of every session.
    static int Running();
    // Waits until every check has ended or the time is up; true if all ended.
    static bool WaitForAll(std::chrono::milliseconds limit);

private:
    struct State;
    std::shared_ptr<State> state_;
    Callbacks callbacks_;
    std::chrono::milliseconds slice_;
    int lastCheck_ = 0;
};

}  // namespace verbalint::window
