#include "marklist.h"

#include <cstdio>
#include <new>
#include <utility>

namespace jb2 {

void error(const char* where, const char* what, const char* detail)
{
    std::fprintf(stderr, "%s: %s %s\n", where, what, detail);
}

marklist_node* marklist_add(marklist* link, marktype mark)
{
    if (link == nullptr) return nullptr;
    auto* node = new (std::nothrow) marklist_node();
    if (node == nullptr) {
        error("marklist_add", "OUT of Memory in marklist_add", "");
        return nullptr;
    }
    node->data = std::move(mark);
    marklist* at = link;
    while (*at != nullptr)
        at = &(*at)->next;
    *at = node;
    return node;
}

int marklist_length(const marklist_node* first)
{
    int n = 0;
    for (; first != nullptr; first = first->next)
        ++n;
    return n;
}

void marklist_free(marklist* head)
{
    if (head == nullptr) return;
    while (*head != nullptr) {
        marklist_node* next = (*head)->next;
        delete *head;
        *head = next;
    }
}

marklist extract_all_marks_num(marklist head, marktype* stripe, int, int, int* count)
{
    int appended = 0;
    if (stripe != nullptr) {
        std::vector<Mark> marks;
        try {
            marks = extract_all_marks(stripe->bitmap);
        } catch (const std::bad_alloc&) {
            error("extract_all_marks_num", "OUT of Memory in extract_all_marks_num", "");
            if (count != nullptr) *count = -1;
            return head;
        }
        // Appending from the last node handed back keeps each append constant-time.
        marklist_node* last = head;
        while (last != nullptr && last->next != nullptr)
            last = last->next;
        marklist* tail = last == nullptr ? &head : &last->next;
        for (Mark& m : marks) {
            marklist_node* node = marklist_add(tail, std::move(m));
            if (node == nullptr) {
                marklist_free(last == nullptr ? &head : &last->next);
                if (count != nullptr) *count = -1;
                return head;
            }
            tail = &node->next;
            ++appended;
        }
    }
    if (count != nullptr) *count = appended;
    return head;
}

} // namespace jb2
