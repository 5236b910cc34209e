// Image filters: a box blur for pictures whose definition asks for one.
//
// The texture builder replaces a picture by its BoxBlur when the image has a blur factor.
// Main thread only.

#pragma once

class ImageBuffer;

// The box radius for a one-box approximation of a Gaussian of that sigma.
int BoxBlurRadius(float sigma);

// A new RGB or RGBA buffer of the same size: R, G and B blurred with the radius of sigma,
// alpha kept. The source's pixels are used as scratch; the caller frees it. The radius is
// limited to what the picture holds, so a picture too small for any radius comes back as a
// copy.
ImageBuffer *BoxBlur(ImageBuffer *image, float sigma);
