// A raster-processor sink for tests: records every `Write` and can misbehave
// on request, the way a print session's PRN container or a slow printer link
// might.
//
//     tavtest::RecordingWriter sink;
//     sink.answerNext(63, 2);   // the next two calls answer 63, taking nothing
//     sink.reportShortBy(1);    // later calls take the bytes but report one fewer
//     ... run the writer or the job into &sink ...
//     EXPECT_EQ(sink.bytes(), expected); EXPECT_EQ(sink.calls(), 3);
#pragma once

#include "rasterprocessor/output/IWriter.h"

#include <string>
#include <vector>

namespace tavtest {

class RecordingWriter : public tavprn::writer::IWriter<unsigned char*> {
public:
    /// Records the call; answers as set up below, else takes the bytes,
    /// stores their count in `*written` and answers 0.
    int Write(unsigned char* data, unsigned int size, unsigned int* written) override
    {
        ++_calls;
        if (_answerTimes != 0) {
            if (_answerTimes > 0)
                --_answerTimes;
            _refused.emplace_back(reinterpret_cast<const char*>(data), size);
            return _answer;
        }
        const std::string piece(reinterpret_cast<const char*>(data), data != nullptr ? size : 0);
        _pieces.push_back(piece);
        _bytes += piece;
        if (written != nullptr)
            *written = size > _shortBy ? size - _shortBy : 0;
        return 0;
    }

    /// The next `times` calls (every call when negative) answer `code` and take nothing.
    void answerNext(int code, int times = -1)
    {
        _answer = code;
        _answerTimes = times;
    }
    /// Accepted calls report `missing` bytes fewer than given (0: none).
    void reportShortBy(unsigned missing) { _shortBy = missing; }

    /// Every byte taken, in order; the bytes of each accepted call; the bytes
    /// offered to refused calls; the number of calls.
    const std::string& bytes() const { return _bytes; }
    const std::vector<std::string>& pieces() const { return _pieces; }
    const std::vector<std::string>& refused() const { return _refused; }
    int calls() const { return _calls; }
    void clear()
    {
        _bytes.clear();
        _pieces.clear();
        _refused.clear();
        _calls = 0;
    }

private:
    std::string _bytes;
    std::vector<std::string> _pieces;
    std::vector<std::string> _refused;
    int _calls = 0;
    int _answer = 0;
    int _answerTimes = 0;
    unsigned _shortBy = 0;
};

} // namespace tavtest
