// Light shaders and light images. For now it holds the one screen operation the screen-mode
// code uses; the dynamic lights join it with the 3D renderer.

#pragma once

// Whole-screen 2D matrices, clear colour 0, and a clear of the colour buffer.
void ClearScreenToBlack();
