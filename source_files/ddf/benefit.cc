// Copying and freeing benefit lists.

#include "ddf/benefit.h"

Benefit *CopyBenefitList(const Benefit *list)
{
    Benefit *head = nullptr;
    // Address of the link to fill next, at first head itself, so the first node needs no special
    // case and order is kept.
    Benefit **tail = &head;
    for (const Benefit *node = list; node != nullptr; node = node->next)
    {
        Benefit *copy = new Benefit(*node);
        copy->next = nullptr;
        *tail = copy;
        tail = &copy->next;
    }
    return head;
}

void FreeBenefitList(Benefit *list)
{
    while (list != nullptr)
    {
        // Read before the delete, which ends the node's life.
        Benefit *next = list->next;
        delete list;
        list = next;
    }
}
