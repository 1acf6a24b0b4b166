// Error messages, throwing, and the search for a handler.
#include "vm/AvmCore.h"
#include "vm/BuiltinTraits.h"
#include "vm/CallStackEntry.h"
#include "vm/ClassClosure.h"
#include "vm/Debugger.h"
#include "vm/ErrorMessages.h"
#include "vm/Exception.h"
#include "vm/GCStringBuffer.h"
#include "vm/MethodInfo.h"
#include "vm/Multiname.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Traits.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace skarvel {

// Builds the texts of errors, raises them as exceptions and finds the handler that takes them. A
// throw by number formats the message, constructs the error object and wraps it in an Exception,
// which goes to the innermost exceptionFrame. With a debugger attached, the frames and the call
// stack are first searched to predict whether the exception will be caught. That prediction and
// the real dispatch share one table lookup, so they agree on which handler matches. The remaining
// methods turn types, names, methods and values into text for messages.
String* AvmCore::errorMessage(int32_t id) {
    String* message = String::concat(this, internConstantStringLatin1("Error #"), internInt(id));
    if (!debugger)
        return message;
    const char* text = ErrorMessages::text(id, getLanguageIndex());
    if (!text)
        return message;
    GCStringBuffer buffer(this);
    buffer.writer().write(": ").write(text);
    return String::concat(this, message, buffer.toString());
}

String* AvmCore::formatErrorMessageV(int32_t id, String* a1, String* a2, String* a3) {
    String* args[3] = {a1, a2, a3};
    return formatErrorMessageArgs(id, args, 3);
}

// Replaces %1 to %9 with the matching argument, counted from one. A null argument adds nothing,
// and a number beyond count is dropped with its percent sign: with three arguments, "%1 of %4" and
// "x" give "x of ".
String* AvmCore::formatErrorMessageArgs(int32_t id, String* const* args, int32_t count) {
    String* message = errorMessage(id);
    if (!message)
        return emptyString();
    std::vector<uint16_t> out;
    out.reserve(size_t(message->length()));
    bool replaced = false;
    for (int32_t i = 0; i < message->length(); i++) {
        uint32_t u = String::codeUnitAt(message, i);
        if (u != '%') {
            out.push_back(uint16_t(u));
            continue;
        }
        replaced = true;
        if (i + 1 >= message->length())
            break;
        uint32_t d = String::codeUnitAt(message, ++i);
        if (d < '1' || d > '9' || int32_t(d - '1') >= count)
            continue;
        // Argument text goes straight to the output and is not scanned again, so a percent sign
        // inside it survives.
        if (String* arg = args[d - '1']) {
            for (int32_t j = 0; j < arg->length(); j++)
                out.push_back(uint16_t(String::codeUnitAt(arg, j)));
        }
    }
    // Without a placeholder the message is returned as it is, with no copy made.
    if (!replaced)
        return message;
    return out.empty() ? emptyString() : newStringUTF16(out.data(), int32_t(out.size()));
}

void AvmCore::throwErrorV(ClassClosure* errorClass, int32_t id, String* a1, String* a2, String* a3) {
    String* message = formatErrorMessageV(id, a1, a2, a3);
    // Slot 0 holds the class itself and is not counted, hence construct(2, argv) with three atoms:
    // the message and the id are the two arguments.
    Atom argv[3] = {errorClass->toAtom(), message->toAtom(), intToAtom(id)};
    throwAtom(errorClass->construct(2, argv));
}

void AvmCore::throwAtom(Atom a) { throwException(new (gc) Exception(this, a)); }

void AvmCore::throwException(Exception* e) {
    if (debugger && !(e->flags & Exception::kDebuggerNotified)) {
        // The mark is set before the debugger is called, so throwing the same exception again
        // meanwhile does not report it twice. It stays set only if exceptionThrown returns 1;
        // otherwise it is cleared and a later rethrow reports again.
        e->flags |= Exception::kDebuggerNotified;
        bool caught = willExceptionBeCaught(e);
        // An exception that nobody will catch is reported in any case, a caught one only on
        // request.
        if (notifyAllThrows || !caught) {
            if (debugger->exceptionThrown(e, caught) != 1)
                e->flags &= ~Exception::kDebuggerNotified;
        } else {
            e->flags &= ~Exception::kDebuggerNotified;
        }
    }
    if (!exceptionFrame) {
        // Every entry into script code runs inside a try frame.
        std::fprintf(stderr, "internal error: script exception thrown with no try frame\n");
        std::abort();
    }
    exceptionFrame->throwException(e);
}

// Looks ahead without unwinding anything, from the innermost frame outwards. A frame of unknown
// action counts as catching, one that reports does not, and running out of frames means uncaught.
bool AvmCore::willExceptionBeCaught(Exception* e) {
    for (ExceptionFrame* ef = exceptionFrame; ef; ef = ef->prevFrame) {
        switch (ef->catchAction) {
        case ExceptionFrame::kCatchActionUnknown:
        case ExceptionFrame::kCatchActionIgnore:
            return true;
        case ExceptionFrame::kCatchActionReport:
            return false;
        case ExceptionFrame::kCatchActionSearchForScriptExceptionHandler:
            for (CallStackEntry* cse = callStack; cse; cse = cse->next) {
                MethodInfo* info = cse->method;
                // Native methods, methods without an exception table and entries without a code
                // position cannot supply a script handler.
                if (!info || info->isNative() || !info->abcExceptions() || !cse->codePosition)
                    continue;
                int32_t index;
                if (findExceptionHandler(info, *cse->codePosition, e, &index))
                    return true;
            }
            break;
        default:
            break;
        }
    }
    return false;
}

// The first match in table order wins, so the order of the entries matters. The range excludes its
// end: with from 10 and to 20, positions 10 to 19 are covered. Null handler traits catch every
// value, through isType.
ExceptionHandler* AvmCore::findExceptionHandler(MethodInfo* info, intptr_t pc, Exception* e, int32_t* outIndex) {
    ExceptionHandler* found = nullptr;
    int32_t index = -1;
    // An uncatchable exception is treated as if the method had no table, so it passes every script
    // handler.
    ExceptionHandlerTable* table = e->isUncatchable() ? nullptr : info->abcExceptions();
    for (int32_t i = 0; table && i < table->exception_count; i++) {
        ExceptionHandler* h = &table->exceptions[i];
        if (pc >= h->from && pc < h->to && isType(e->atom, h->traits)) {
            found = h;
            index = i;
            break;
        }
    }
    if (found && isVerbose(VB_all)) {
        console_.write("enter ");
        info->print(console_);
        console_.write(" catch ").writeString(formatTypeName(found->traits)).write("\n");
    }
    // Written on failure too, with -1, so the caller does not read an unset index.
    if (outIndex)
        *outIndex = index;
    return found;
}

ExceptionHandler* AvmCore::findExceptionHandlerOrRethrow(MethodInfo* info, intptr_t pc, Exception* e,
                                                         int32_t* outIndex) {
    ExceptionHandler* h = findExceptionHandler(info, pc, e, outIndex);
    if (!h)
        throwException(e);
    return h;
}

StackTrace* AvmCore::newStackTrace() { return StackTrace::captureStackTrace(this); }

// ---- Argument texts ----------------------------------------------------------------

String* AvmCore::formatTypeName(Traits* t) {
    // A null type is the untyped one and prints as an asterisk.
    if (!t)
        return kAsterisk;
    GCStringBuffer buffer(this);
    PrintWriter& out = buffer.writer();
    // A class object is recognised by its base. Its instance type then takes its place, so the
    // name and namespace written below are those of the instances, after the word "class".
    if (traits && traits->class_itraits && t->getBase() == traits->class_itraits && t->getItraits()) {
        out.write("class ");
        t = t->getItraits();
    }
    // The namespace prefix is left out when the URI is null or empty, which avoids a leading dot.
    if (Namespace* ns = t->ns(); ns && ns->getURI() && ns->getURI()->length() > 0)
        out.writeString(ns->getURI()).write(".");
    if (String* name = t->name())
        out.writeString(name);
    else
        out.write("(null)");
    return buffer.toString();
}

String* AvmCore::multinameToString(const Multiname* name) {
    if (!name)
        return emptyString();
    GCStringBuffer buffer(this);
    name->formatNameOnly(buffer.writer());
    return buffer.toString();
}

String* AvmCore::methodToString(MethodInfo* info) {
    if (!info)
        return emptyString();
    GCStringBuffer buffer(this);
    info->print(buffer.writer());
    return buffer.toString();
}

// Objects and namespaces write their own description and do not pass through atomToString, so
// building the message here does not call an object's toString or defaultValue directly.
String* AvmCore::atomToErrorString(Atom a) {
    if (isObject(a)) {
        GCStringBuffer buffer(this);
        static_cast<ScriptObject*>(atomPtr(a))->describe(buffer.writer());
        return buffer.toString();
    }
    if (isNamespace(a)) {
        GCStringBuffer buffer(this);
        static_cast<Namespace*>(atomPtr(a))->print(buffer.writer());
        return buffer.toString();
    }
    return ErrorMessages::atomToErrorString(this, a);
}

} // namespace skarvel
