// The renderer's side of the seams that code below it calls (data/renderer_seams.h,
// core/screen_mode_seams.h).
//
// BindRendererSeams binds every one of them to the renderer routine it stands for; start-up
// runs it before the first screen mode is set, and tests that exercise those callers with the
// renderer present run it in their fixtures. Main thread only.

#pragma once

void BindRendererSeams();
