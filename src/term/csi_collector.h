// The one collector of control sequences (CSI: ESC [ parameters intermediates final), for both
// ways into the interpreter: a byte at a time and a span at a time, each keeping its place
// between blocks. It parses as it collects: the numbers, the private marker and the
// intermediate byte come out of the same pass, so nothing reads the sequence's text again.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// A CSI as the actions read it. Its form is ECMA-48's: [marker] numbers [intermediate] final.
struct CsiSequence {
    static constexpr int kMaxParams = 16;
    // A number counts up to this, far past any screen's size: a larger one is this, never a
    // number cut down to 16 bits.
    static constexpr int kMaxParamValue = 9999;
    int params[kMaxParams];  // [0, count) set
    // The parameters opened: a digit opens the first, each ';' the next; past the last one the
    // digits go on into it.
    uint8_t count;
    uint8_t marker;        // '<', '=', '>' or '?' as the first parameter byte; else 0
    uint8_t intermediate;  // the intermediate byte (20h-2Fh) right before the final; else 0
    // A byte the form has no place for (':', a marker further on, a second intermediate byte, a
    // parameter byte after one): the sequence is irregular, and the digits of the parameter
    // it stands in end there (bit i of irregularParams: parameter i; the last for those past it).
    bool irregular;
    uint16_t irregularParams;
    uint8_t final;

    int Param(int i) const { return i < count ? params[i] : 0; }
};

class CsiCollector {
  public:
    // The bytes after '[' a sequence may have and still be carried out; a longer one is dropped
    // whole when it ends.
    static constexpr size_t kMostParameterBytes = 127;

    // After ESC [, and when an ESC inside the sequence lets it go on: its parameters afresh.
    void Begin() {
        sequence_.count = 0;
        sequence_.marker = 0;
        sequence_.intermediate = 0;
        sequence_.irregular = false;
        sequence_.irregularParams = 0;
        current_ = 0;
        digits_ = false;
        frozen_ = false;
        taken_ = 0;
        text_[0] = '[';
    }

    // Byte entry: takes one byte and keeps it in the text; true when it was the final byte.
    bool TakeByte(uint8_t b) {
        if (taken_ < kMostParameterBytes + 1) text_[1 + taken_] = static_cast<char>(b);
        const bool ended = Take(b);
        ++taken_;
        return ended;
    }

    // Span entry: takes bytes from p on, up to and including the final byte; it stops before an
    // ESC (which begins an escape, and the sequence may go on after it) and at end. The
    // position after the bytes taken; Ended() tells whether the final byte was among them. The
    // caller keeps the bytes' text (KeepText) unless it has them in one piece with the '['.
    const uint8_t* TakeSpan(const uint8_t* p, const uint8_t* end) {
        ended_ = false;
        const uint8_t* q = frozen_ ? p : TakeNumbers(p, end);
        while (q < end && *q != kEsc) {
            taken_ += static_cast<size_t>(q - p);
            const uint8_t b = *q;
            p = ++q;
            const bool ended = IsFinal(b) ? End(b) : Take(b);
            ++taken_;
            if (ended) {
                ended_ = true;
                return q;
            }
            if (!frozen_) q = TakeNumbers(q, end);
        }
        taken_ += static_cast<size_t>(q - p);
        return q;
    }
    bool Ended() const { return ended_; }

    // Keeps the text of bytes the span entry took, where the byte entry keeps its own.
    void KeepText(const uint8_t* p, size_t length, size_t takenBefore) {
        if (takenBefore >= kMostParameterBytes + 1) return;
        length = std::min(length, kMostParameterBytes + 1 - takenBefore);
        std::memcpy(text_ + 1 + takenBefore, p, length);
    }
    size_t Taken() const { return taken_; }

    // The parameter bytes fit: the sequence may be carried out.
    bool Fits() const { return taken_ <= kMostParameterBytes + 1; }
    const CsiSequence& Sequence() const { return sequence_; }
    // The sequence after its ESC, as collected: '[', the parameter bytes and the final byte.
    std::string_view Text() const { return {text_, 1 + std::min(taken_, kMostParameterBytes + 1)}; }

  private:
    static constexpr uint8_t kEsc = 0x1B;

    // Digits and ';' from q on, in a loop of their own (nearly every parameter byte is one);
    // the position of the first other byte. Only while the current parameter's digits count.
    const uint8_t* TakeNumbers(const uint8_t* q, const uint8_t* end) {
        int current = current_;
        bool digits = false;
        unsigned count = sequence_.count;
        int* const params = sequence_.params;
        for (; q < end; ++q) {
            const unsigned digit = static_cast<unsigned>(*q - '0');
            if (digit <= 9) {
                current =
                    std::min(current * 10 + static_cast<int>(digit), CsiSequence::kMaxParamValue);
                digits = true;
                continue;
            }
            if (*q != ';') break;
            if (count == 0) count = 1;
            if (count < CsiSequence::kMaxParams) {
                params[count - 1] = current;
                ++count;
                current = 0;
            }
        }
        digits_ |= digits;
        current_ = current;
        sequence_.count = static_cast<uint8_t>(count);
        return q;
    }

    // One byte of any kind, uncounted: true when it was the final byte.
    bool Take(uint8_t b) {
        if (static_cast<unsigned>(b - '0') <= 9) {
            TakeDigit(b);
        } else if (b == ';') {
            TakeSemicolon();
        } else {
            return TakeOther(b);
        }
        return false;
    }

    void TakeDigit(uint8_t b) {
        if (sequence_.intermediate) MarkIrregular();
        digits_ = true;
        if (!frozen_) current_ = std::min(current_ * 10 + (b - '0'), CsiSequence::kMaxParamValue);
    }

    void TakeSemicolon() {
        if (sequence_.intermediate) MarkIrregular();
        CsiSequence& s = sequence_;
        if (s.count == 0) s.count = 1;
        if (s.count < CsiSequence::kMaxParams) {
            s.params[s.count - 1] = current_;
            ++s.count;
            current_ = 0;
            frozen_ = false;
        }
    }

    // A parameter byte other than a digit and ';', an intermediate byte, or the final byte
    // (true: it ends the sequence).
    bool TakeOther(uint8_t b) {
        CsiSequence& s = sequence_;
        if (b >= 0x20 && b <= 0x2F) {
            if (s.intermediate) MarkIrregular();
            s.intermediate = b;
            frozen_ = true;
            return false;
        }
        if (b >= ':' && b <= '?') {
            if (s.intermediate) MarkIrregular();
            const bool first = taken_ == 0;
            if (b != ':' && first) {
                s.marker = b;
            } else {
                MarkIrregular();
            }
            return false;
        }
        return End(b);
    }

    // Any byte that is neither a parameter byte (30h-3Fh) nor an intermediate byte (20h-2Fh).
    static bool IsFinal(uint8_t b) { return static_cast<uint8_t>(b - 0x20) >= 0x20; }

    // The final byte: the number being collected closes the last parameter.
    bool End(uint8_t b) {
        CsiSequence& s = sequence_;
        if (s.count == 0 && digits_) s.count = 1;
        if (s.count) s.params[s.count - 1] = current_;
        s.final = b;
        return true;
    }

    void MarkIrregular() {
        sequence_.irregular = true;
        sequence_.intermediate = 0;
        const int param = std::max(int{sequence_.count} - 1, 0);
        sequence_.irregularParams |= static_cast<uint16_t>(1u << param);
        frozen_ = true;
    }

    CsiSequence sequence_{};
    int current_ = 0;      // the number being collected, apart from the list
    bool digits_ = false;  // a digit was taken (it opens the first parameter)
    bool frozen_ = false;  // the current parameter's digits ended at an irregular byte
    bool ended_ = false;
    size_t taken_ = 0;  // the bytes taken after '[', the final included
    char text_[1 + kMostParameterBytes + 1] = {'['};
};
