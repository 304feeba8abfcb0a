// ::type_info's destructor and virtual table, which every RTTI descriptor
// the compiler writes points at. MSVC's runtime DLLs do not export them: its
// static part defines them in each module, as this does. The layout is
// MSVC's: the table, then the undecorated name the runtime caches, then
// the decorated name.
class type_info {
public:
    virtual ~type_info();

    // Read by the runtime, never by this code.
    mutable struct {
        const char* undecoratedName;
        char decoratedName[1];
    } data;
};

type_info::~type_info() {}

// In MSVC's ABI a class's table is written where an object is constructed,
// not beside its destructor: this function, never called, writes it here.
extern "C" void* tarn_type_info_table_anchor()
{
    return new type_info;
}
