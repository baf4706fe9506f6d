#pragma once

// Flushes denormals to zero while it lives, as the audio thread's blocks do.

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

class DenormalsFlushed
{
public:
    DenormalsFlushed()
    {
#if defined(__SSE__)
        saved = _mm_getcsr();
        _mm_setcsr (saved | 0x8040);
#endif
    }

    ~DenormalsFlushed()
    {
#if defined(__SSE__)
        _mm_setcsr (saved);
#endif
    }

    DenormalsFlushed (const DenormalsFlushed&) = delete;
    DenormalsFlushed& operator= (const DenormalsFlushed&) = delete;

private:
    unsigned int saved = 0;
};
