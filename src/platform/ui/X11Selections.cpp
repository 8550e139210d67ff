/*
 * Shares text through the X CLIPBOARD and PRIMARY selections, as owner and as reader, over a
 * display connection of its own. open() resolves libX11 at run time, makes an unmapped window and
 * attaches a GLib source through which the main loop calls dispatch(). Requests go through
 * handle() to serve() and send(), and a large text goes on in continueTransfer() when the
 * requestor deletes the last piece. A read asks the owner for a conversion and sits in waitFor(),
 * which still hands unrelated events to handle(), so ownership and running transfers can change
 * during a read or a setText().
 */
#include "platform/ui/X11Selections.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <glib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "platform/AppLog.h"
#include "platform/RunLoop.h"
#include "platform/Text.h"
#include "platform/foundation/SystemLibrary.h"

namespace platform {

namespace {

// The Xlib calls used here, listed once: the list makes both the members of Xlib and the lookups
// in xlib(). A new call needs just its name without the leading X, as OpenDisplay for
// XOpenDisplay.
#define HX_X11_FUNCTIONS(X)                                                                                 \
    X(OpenDisplay) X(CloseDisplay) X(DefaultRootWindow) X(CreateSimpleWindow) X(DestroyWindow)               \
    X(SelectInput) X(InternAtom) X(SetSelectionOwner) X(GetSelectionOwner) X(ConvertSelection)               \
    X(ChangeProperty) X(GetWindowProperty) X(DeleteProperty) X(SendEvent) X(Flush) X(Pending) X(NextEvent)  \
    X(Free) X(ConnectionNumber) X(ExtendedMaxRequestSize) X(MaxRequestSize) X(SetErrorHandler) X(EventsQueued)

struct Xlib {
// decltype takes the signature from the header without using the symbol, so these members do not
// make the program link against libX11.
#define HX_X11_MEMBER(f) decltype(&::X##f) X##f = nullptr;
    HX_X11_FUNCTIONS(HX_X11_MEMBER)
#undef HX_X11_MEMBER
    std::string problem;
};

// Opens the library on the first call and keeps the result, a failure included: it is not tried
// again in this process. With a non-empty problem the pointers must not be called, which open()
// checks first.
const Xlib& xlib() {
    static const Xlib once = [] {
        Xlib x;
        SystemLibrary library = SystemLibrary::open("libX11.so.6");
#define HX_X11_RESOLVE(f) x.X##f = reinterpret_cast<decltype(&::X##f)>(library.function("X" #f));
        HX_X11_FUNCTIONS(HX_X11_RESOLVE)
#undef HX_X11_RESOLVE
        x.problem = library.problem();
        return x;
    }();
    return once;
}

// Errors on our connections are a requestor gone in the middle of a transfer: nothing to do about
// them, and the default handler would end the process. Others go on to the handler before ours.
std::vector<Display*>& ourDisplays() {
    static std::vector<Display*> displays;
    return displays;
}
XErrorHandler& handlerBefore() {
    static XErrorHandler handler = nullptr;
    return handler;
}
// Xlib has one error handler for the whole process, so the display decides here. Returning at all
// is what ignores the error; Xlib does not use the value.
int onXError(Display* display, XErrorEvent* error) {
    const auto& ours = ourDisplays();
    if (std::find(ours.begin(), ours.end(), display) != ours.end()) return 0;
    return handlerBefore() ? handlerBefore()(display, error) : 0;
}

// A steady clock, so that setting the wall clock neither stretches nor cuts a deadline or a
// transfer's age.
int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ISO 8859-1 (the STRING type) from UTF-8 and back; a character outside it becomes "?".
std::string latin1Of(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            // Five bits of the lead byte and six of the next: C3 A9 gives 3 << 6 | 0x29 = 0xE9,
            // one Latin-1 byte. C4 80 gives 0x100, the first value that no longer fits, and
            // becomes "?".
            const uint32_t cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            out += cp < 0x100 ? static_cast<char>(cp) : '?';
            i += 2;
        } else {
            // Longer characters lie above U+00FF: one "?" stands for the whole character, its
            // continuation bytes skipped with it, so E2 82 AC gives a single "?". A stray byte or
            // a lead byte cut off at the end lands here too.
            out += '?';
            ++i;
            while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
        }
    }
    return out;
}
std::string utf8OfLatin1(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size());
    // A Latin-1 byte is its own code point, so E9 is appended as U+00E9, the bytes C3 A9. The cast
    // to unsigned keeps bytes from 0x80 up from turning negative.
    for (char c : latin1) appendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

// Larger texts go incrementally, in pieces of this size at most.
constexpr size_t kMostPiece = size_t{256} << 10;
// A transfer whose requestor stops taking pieces is dropped after this long.
constexpr int64_t kTransferStaleMs = 10000;

struct SelectionSource {
    // Must stay the first member: GLib allocates the whole struct and hands its callbacks a
    // GSource pointer, which they cast back.
    GSource base;
    // Not owned. The destructor of X11Selections destroys the source before the object goes, so
    // the callbacks do not meet a dead owner.
    X11Selections* owner;
    gpointer tag;
};

}  // namespace

struct X11Selections::State {
    const Xlib& x = xlib();
    Display* display = nullptr;
    ::Window window = 0;
    int fd = -1;
    GSource* source = nullptr;
    // Index 0 is CLIPBOARD and 1 is PRIMARY; owned and the argument of read() use the same
    // indexes.
    Atom selections[2] = {0, 0};
    Atom targets = 0, timestamp = 0, utf8 = 0, text = 0, plainUtf8 = 0, plain = 0, incr = 0, property = 0,
         probe = 0;
    // The most bytes written in one property change; open() sets it from the server's request
    // limit.
    size_t piece = 4096;

    struct Owned {
        bool owned = false;
        // Null while owned is true means owned without text: serve() then refuses requests and
        // text() gives none. It is shared so that a transfer under way keeps its text when the
        // selection is lost or set anew.
        std::shared_ptr<const std::string> text;
        // The server time the selection was taken at; CurrentTime when it could not be learned.
        Time since = CurrentTime;
    } owned[2];

    // One incremental transfer, found by requestor and property together. offset counts the bytes
    // written so far and lastMs is the time of the last write.
    struct Outgoing {
        ::Window requestor;
        Atom property, type;
        std::shared_ptr<const std::string> data;
        size_t offset;
        int64_t lastMs;
    };
    std::vector<Outgoing> outgoing;

    // Gives -1 for a selection not handled here, which serve() refuses and a SelectionClear passes
    // over.
    int indexOf(Atom selection) const {
        return selection == selections[0] ? 0 : selection == selections[1] ? 1 : -1;
    }

    // Events until one that `wanted` takes (true, in `out`) or the deadline (false); the others are
    // handled as the run loop would handle them.
    bool waitFor(const std::function<bool(const XEvent&)>& wanted, int64_t deadlineMs, XEvent* out) {
        for (;;) {
            // The queue is emptied before the deadline is looked at, so an answer already here is
            // taken even when the time is up. XPending also flushes requests still in the output
            // buffer.
            while (x.XPending(display) > 0) {
                XEvent e;
                x.XNextEvent(display, &e);
                if (wanted(e)) {
                    *out = e;
                    return true;
                }
                handle(e);
            }
            const int64_t left = deadlineMs - steadyMs();
            if (left <= 0) return false;
            pollfd p{fd, POLLIN, 0};
            // The result of poll is not needed: after at most 100 ms the loop looks at the queue
            // and the clock again.
            poll(&p, 1, static_cast<int>(std::min<int64_t>(left, 100)));
        }
    }

    // The server's time now, for taking a selection (a zero-length append to our own window comes
    // back as a property change stamped with it).
    Time serverTime() {
        x.XChangeProperty(display, window, probe, XA_STRING, 8, PropModeAppend, nullptr, 0);
        x.XFlush(display);
        XEvent e;
        const bool got = waitFor(
            [&](const XEvent& ev) {
                return ev.type == PropertyNotify && ev.xproperty.window == window && ev.xproperty.atom == probe;
            },
            steadyMs() + kAnswerWaitMs, &e);
        // With CurrentTime the server stamps the ownership with its own clock, and serve() leaves
        // out its check of request times.
        return got ? e.xproperty.time : CurrentTime;
    }

    void handle(const XEvent& e) {
        switch (e.type) {
            case SelectionRequest:
                serve(e.xselectionrequest);
                break;
            case SelectionClear:
                if (e.xselectionclear.window != window) break;
                // Another client has the selection now, so the text is let go. Transfers already
                // running hold their own reference and go on to their end.
                if (const int i = indexOf(e.xselectionclear.selection); i >= 0) owned[i] = Owned{};
                break;
            case PropertyNotify:
                // The requestor deletes the property to say that it has taken the piece. Our own
                // writes arrive as new values and are passed over.
                if (e.xproperty.state == PropertyDelete) continueTransfer(e.xproperty.window, e.xproperty.atom);
                break;
            default:
                break;
        }
    }

    // Answers one request, a refusal included, since the requestor waits for the SelectionNotify
    // either way. The data is written to a property on the requestor's window, and the event then
    // names that property.
    void serve(const XSelectionRequestEvent& request) {
        XSelectionEvent answer{};
        answer.type = SelectionNotify;
        answer.display = request.display;
        answer.requestor = request.requestor;
        answer.selection = request.selection;
        answer.target = request.target;
        answer.time = request.time;
        // None means refused, and it stays so unless a branch below has written the data.
        answer.property = None;
        // A client of the old conventions names no property: the target's name serves as one.
        const Atom property = request.property == None ? request.target : request.property;
        const int i = indexOf(request.selection);
        // A request stamped before we took the selection was meant for the owner before us: with
        // since 5000, one stamped 4900 is refused and one stamped 5000 is served. CurrentTime on
        // either side leaves nothing to compare.
        const bool ours = i >= 0 && owned[i].owned && owned[i].text && request.owner == window &&
                          (request.time == CurrentTime || owned[i].since == CurrentTime || request.time >= owned[i].since);
        if (ours) {
            const Owned& o = owned[static_cast<size_t>(i)];
            if (request.target == targets) {
                // Xlib takes format 32 data as an array of C longs, even where a long has 64 bits.
                // Atom is an unsigned long, so the list can go in as it stands. A target added to
                // the branches below belongs in this list too.
                const Atom list[] = {targets, timestamp, utf8, plainUtf8, XA_STRING, text, plain};
                x.XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                 reinterpret_cast<const unsigned char*>(list), static_cast<int>(std::size(list)));
                answer.property = property;
            } else if (request.target == timestamp) {
                const long since = static_cast<long>(o.since);
                x.XChangeProperty(display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                                 reinterpret_cast<const unsigned char*>(&since), 1);
                answer.property = property;
            } else if (request.target == utf8 || request.target == plainUtf8 || request.target == text) {
                // TEXT leaves the encoding to the owner; the type of the property, here
                // UTF8_STRING, tells the requestor what it got.
                send(request.requestor, property, request.target == plainUtf8 ? plainUtf8 : utf8, o.text);
                answer.property = property;
            } else if (request.target == XA_STRING || request.target == plain) {
                // The converted copy is made for this request; if it goes incrementally, the entry
                // in outgoing keeps it alive.
                send(request.requestor, property, XA_STRING, std::make_shared<const std::string>(latin1Of(*o.text)));
                answer.property = property;
            }
        }
        // The property has to be written before this event, which is the requestor's signal to
        // read it. With an empty event mask it goes to the client that created the requestor
        // window.
        x.XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&answer));
        x.XFlush(display);
    }

    // A text of up to piece bytes goes in one property, and a longer one only gets announced here.
    // The requestor's window is watched for property changes before the announcement is written,
    // so that its deletion, which asks for the first piece, is not missed.
    void send(::Window requestor, Atom property, Atom type, const std::shared_ptr<const std::string>& data) {
        if (data->size() <= piece) {
            x.XChangeProperty(display, requestor, property, type, 8, PropModeReplace,
                             reinterpret_cast<const unsigned char*>(data->data()), static_cast<int>(data->size()));
            return;
        }
        // Incrementally: the size first, then a piece each time the requestor has taken the last.
        x.XSelectInput(display, requestor, PropertyChangeMask);
        const long size = static_cast<long>(data->size());
        x.XChangeProperty(display, requestor, property, incr, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*>(&size), 1);
        // A new request for the same window and property replaces the old transfer; with two
        // entries continueTransfer() would find the older one and send the wrong text.
        std::erase_if(outgoing, [&](const Outgoing& o) { return o.requestor == requestor && o.property == property; });
        outgoing.push_back({requestor, property, type, data, 0, steadyMs()});
    }

    // Writes the next piece once the requestor has deleted the one before. With a piece of 262144
    // and a text of 600000 bytes the writes are 262144, 262144 and 75712 bytes, then an empty one
    // that marks the end.
    void continueTransfer(::Window requestor, Atom property) {
        auto it = std::find_if(outgoing.begin(), outgoing.end(),
                               [&](const Outgoing& o) { return o.requestor == requestor && o.property == property; });
        // Deletions that belong to no transfer come here as well, those on our own window among
        // them.
        if (it == outgoing.end()) return;
        const size_t n = std::min(piece, it->data->size() - it->offset);
        x.XChangeProperty(display, requestor, property, it->type, 8, PropModeReplace,
                         reinterpret_cast<const unsigned char*>(it->data->data() + it->offset), static_cast<int>(n));
        it->offset += n;
        it->lastMs = steadyMs();
        // The last piece is an empty one.
        if (n == 0) {
            // The empty piece is written, so no further deletion matters and the entry can go.
            x.XSelectInput(display, requestor, NoEventMask);
            outgoing.erase(it);
        }
        x.XFlush(display);
    }

    void dispatch() {
        while (x.XPending(display) > 0) {
            XEvent e;
            x.XNextEvent(display, &e);
            handle(e);
        }
        const int64_t now = steadyMs();
        // The age counts from the last piece, not from the start, so a slow requestor that keeps
        // taking pieces is not cut off.
        std::erase_if(outgoing, [&](const Outgoing& o) { return now - o.lastMs > kTransferStaleMs; });
    }

    // The property's bytes as one read (deleting it), within `most` bytes; its type in `type`.
    std::optional<std::string> take(Atom* type, size_t most) {
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // Xlib counts the length in units of four bytes, rounded up here by at least one: for most
        // = 10 it asks for 3 units, 12 bytes, and the copy below is trimmed to 10.
        const long longs = static_cast<long>(most / 4 + 1);
        // The True asks the server to delete the property after the read. In an incremental
        // transfer that deletion is what makes the owner send its next piece.
        if (x.XGetWindowProperty(display, window, property, 0, longs, True, AnyPropertyType, type, &format, &items,
                                &after, &data) != Success) {
            return std::nullopt;
        }
        std::optional<std::string> out;
        if (data && (format == 8 || *type == incr)) {
            // Items of format 32 come back as C longs, so their size in memory is that of a long.
            // This matters just for the INCR announcement, whose contents read() does not use.
            const size_t bytes = format == 8 ? items : items * sizeof(long);
            out.emplace(reinterpret_cast<const char*>(data), std::min(bytes, most));
        } else if (!data || items == 0) {
            // An empty property gives an empty string, not none: takeIncrementally() knows the end
            // of a transfer by it. Data in another format leaves none.
            out.emplace();
        }
        if (data) x.XFree(data);
        // The server deletes on reading only when nothing is left behind, so a property longer
        // than the bound is deleted here.
        if (after > 0) x.XDeleteProperty(display, window, property);
        return out;
    }

    // Asks the owner for UTF-8 first and for Latin-1 if that is refused. Both attempts share the
    // five seconds of until, and a single wait lasts one second at most.
    std::optional<std::string> read(int which) {
        const Atom selection = selections[which];
        if (x.XGetSelectionOwner(display, selection) == None) return std::nullopt;
        const int64_t until = steadyMs() + kReadWaitMs;
        for (const Atom target : {utf8, static_cast<Atom>(XA_STRING)}) {
            // Clears what an earlier read may have left in the property, so that it is not taken
            // for this answer.
            x.XDeleteProperty(display, window, property);
            x.XConvertSelection(display, selection, target, property, window, CurrentTime);
            x.XFlush(display);
            XEvent e;
            const bool answered = waitFor(
                [&](const XEvent& ev) {
                    return ev.type == SelectionNotify && ev.xselection.requestor == window &&
                           ev.xselection.selection == selection;
                },
                std::min(until, steadyMs() + kAnswerWaitMs), &e);
            if (!answered) return std::nullopt;  // an owner that does not answer has no text for us
            if (e.xselection.property == None) continue;  // not in this form
            Atom type = None;
            // The type the owner put on the property decides how the bytes are decoded below,
            // whichever target was asked for.
            std::optional<std::string> bytes = take(&type, kMostBytes);
            if (!bytes) return std::nullopt;
            // Taking the announcement deleted the property, which starts the transfer. type is
            // then overwritten with that of the pieces, so the tests below see the text's own
            // type.
            if (type == incr) bytes = takeIncrementally(until, &type);
            if (!bytes) return std::nullopt;
            if (type == XA_STRING) return repairedUtf8(utf8OfLatin1(*bytes));
            if (type == utf8 || type == plainUtf8) return repairedUtf8(*bytes);
            return std::nullopt;  // an answer that is not text
        }
        return std::nullopt;
    }

    // The pieces of an incremental answer (its announcement already taken), up to kMostBytes; what
    // came before the deadline when the owner stops sending.
    std::optional<std::string> takeIncrementally(int64_t until, Atom* type) {
        std::string all;
        for (;;) {
            XEvent e;
            const bool more = waitFor(
                [&](const XEvent& ev) {
                    return ev.type == PropertyNotify && ev.xproperty.window == window &&
                           ev.xproperty.atom == property && ev.xproperty.state == PropertyNewValue;
                },
                std::min(until, steadyMs() + kAnswerWaitMs), &e);
            if (!more) return all.empty() ? std::nullopt : std::optional<std::string>(std::move(all));
            // Each piece may fill only what is left of the bound. The remainder is above zero
            // here, because the loop returns as soon as the bound is reached.
            std::optional<std::string> part = take(type, kMostBytes - all.size());
            if (!part) return std::nullopt;
            // An empty piece is the normal end, so a transfer of no bytes gives an empty string
            // where a silent owner gives none.
            if (part->empty()) return all;
            all += *part;
            if (all.size() >= kMostBytes) {
                // Enough: the rest is never asked for, and the owner gives up on its own.
                HXLOG("clipboard: a text of more than {} bytes was cut there", kMostBytes);
                return all;
            }
        }
    }
};

namespace {

// Events Xlib has read already (a read that waited took them off the socket) wait in its queue,
// where the descriptor's poll cannot see them.
gboolean selectionPrepare(GSource* source, gint* timeout) {
    *timeout = -1;
    return reinterpret_cast<SelectionSource*>(source)->owner->hasQueuedEvents();
}
// Both tests are needed: the descriptor shows what is still on the socket, the queue what Xlib has
// read already.
gboolean selectionCheck(GSource* source) {
    auto* s = reinterpret_cast<SelectionSource*>(source);
    return (g_source_query_unix_fd(source, s->tag) & G_IO_IN) != 0 || s->owner->hasQueuedEvents();
}
gboolean selectionDispatch(GSource* source, GSourceFunc, gpointer) {
    reinterpret_cast<SelectionSource*>(source)->owner->dispatch();
    return G_SOURCE_CONTINUE;
}
GSourceFuncs selectionFuncs = {selectionPrepare, selectionCheck, selectionDispatch, nullptr, nullptr, nullptr};

}  // namespace

// The library and the display are tried before anything global changes, so a failure leaves no
// error handler and no source behind.
std::unique_ptr<X11Selections> X11Selections::open(const char* displayName, std::string* why) {
    const Xlib& x = xlib();
    if (!x.problem.empty()) {
        if (why) *why = "libX11 cannot be loaded: " + x.problem;
        return nullptr;
    }
    Display* display = x.XOpenDisplay(displayName);
    if (!display) {
        if (why) *why = "the X display cannot be opened";
        return nullptr;
    }
    auto state = std::make_unique<State>();
    State& s = *state;
    s.display = display;
    // Only the first connection installs the handler. Installing it again would store onXError as
    // the handler before itself, and a foreign error would then call it without end.
    if (ourDisplays().empty()) handlerBefore() = x.XSetErrorHandler(onXError);
    ourDisplays().push_back(display);
    s.fd = x.XConnectionNumber(display);
    s.window = x.XCreateSimpleWindow(display, x.XDefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
    // serverTime() and takeIncrementally() wait for property changes on this window, and without
    // this mask they would run into their deadlines.
    x.XSelectInput(display, s.window, PropertyChangeMask);
    auto atom = [&](const char* name) { return x.XInternAtom(display, name, False); };
    s.selections[0] = atom("CLIPBOARD");
    s.selections[1] = XA_PRIMARY;
    s.targets = atom("TARGETS");
    s.timestamp = atom("TIMESTAMP");
    s.utf8 = atom("UTF8_STRING");
    s.text = atom("TEXT");
    s.plainUtf8 = atom("text/plain;charset=utf-8");
    s.plain = atom("text/plain");
    s.incr = atom("INCR");
    s.property = atom("HX_SELECTION");
    s.probe = atom("HX_TIME");
    // The extended limit is 0 when the server lacks big requests; the plain limit then holds. Both
    // count units of four bytes.
    long units = x.XExtendedMaxRequestSize(display);
    if (units == 0) units = x.XMaxRequestSize(display);
    // Half the largest request, which leaves room for the header: 65535 units give 131070 bytes.
    // 4194303 units would give about 8 MB and are held to kMostPiece, 262144.
    s.piece = std::clamp<size_t>(static_cast<size_t>(units) * 4 / 2, 4096, kMostPiece);
    std::unique_ptr<X11Selections> out(new X11Selections(std::move(state)));
    GSource* source = g_source_new(&selectionFuncs, sizeof(SelectionSource));
    reinterpret_cast<SelectionSource*>(source)->owner = out.get();
    reinterpret_cast<SelectionSource*>(source)->tag = g_source_add_unix_fd(source, s.fd, G_IO_IN);
    // Lets the source be dispatched again from a main loop run inside its own dispatch.
    g_source_set_can_recurse(source, TRUE);
    g_source_attach(source, RunLoop::main().context());
    s.source = source;
    return out;
}

X11Selections::X11Selections(std::unique_ptr<State> state) : state_(std::move(state)) {}

// The source goes first, since its callbacks use this object and the connection. g_source_destroy
// takes it out of the loop, and the unref gives back the reference from g_source_new.
X11Selections::~X11Selections() {
    State& s = *state_;
    if (s.source) {
        g_source_destroy(s.source);
        g_source_unref(s.source);
    }
    s.x.XDestroyWindow(s.display, s.window);
    s.x.XCloseDisplay(s.display);
    // Taken off the list after the close, so that errors reported while closing are still ignored.
    // The last connection puts the earlier handler back.
    std::erase(ourDisplays(), s.display);
    if (ourDisplays().empty()) s.x.XSetErrorHandler(handlerBefore());
}

bool X11Selections::setText(Selection which, std::optional<std::string> text) {
    State& s = *state_;
    const int i = which == Selection::kClipboard ? 0 : 1;
    // Waiting for the time also handles the events that came before it, so an older SelectionClear
    // is worked off before owned[i] is written below.
    const Time now = s.serverTime();
    s.x.XSetSelectionOwner(s.display, s.selections[i], s.window, now);
    // XSetSelectionOwner reports no refusal; the server silently ignores a time older than the
    // current owner's. Asking who owns the selection is how to find out.
    if (s.x.XGetSelectionOwner(s.display, s.selections[i]) != s.window) {
        s.owned[i] = State::Owned{};
        return false;
    }
    s.owned[i] = {true, text ? std::make_shared<const std::string>(std::move(*text)) : nullptr, now};
    s.x.XFlush(s.display);
    return true;
}

std::optional<std::string> X11Selections::text(Selection which) {
    State& s = *state_;
    const int i = which == Selection::kClipboard ? 0 : 1;
    s.dispatch();  // a loss of the selection that came in meanwhile
    // Our own text is answered from memory. Asking the server would mean waiting for a request
    // that we have to serve ourselves.
    if (s.owned[i].owned) return s.owned[i].text ? std::optional<std::string>(*s.owned[i].text) : std::nullopt;
    return s.read(i);
}

bool X11Selections::owns(Selection which) const {
    return state_->owned[which == Selection::kClipboard ? 0 : 1].owned;
}

void X11Selections::dispatch() {
    state_->dispatch();
}

// QueuedAlready counts what is in Xlib's queue without reading the socket or flushing, so the
// source's callbacks can ask this on each turn of the loop.
bool X11Selections::hasQueuedEvents() const {
    return state_->x.XEventsQueued(state_->display, QueuedAlready) > 0;
}

}  // namespace platform
