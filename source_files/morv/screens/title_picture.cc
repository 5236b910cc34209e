// The title picture and the menu backdrop.

#include "morv/screens/title_picture.h"

#include "morv/core/program_variables.h"
#include "morv/images/image_records.h"
#include "morv/screens/hud_draw.h"

Image *menu_backdrop = nullptr;

void DrawTitlePicture(Image *image)
{
    if (title_scaling.value_ != 0)
    {
        image->GetBlurredImage();
        // Three times 320 by 200, starting one such width left and one height up; drawn first so
        // the sharp picture covers its middle.
        DrawStretchedImage(-320, -200, 960, 600, image->blurred_copy_);
    }
    DrawImageFillHeight(image);
}
