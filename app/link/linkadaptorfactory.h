#pragma once

class CLinkAdaptor;

// The adaptor of a link type (a LinkType value), newly made, for the link manager, which owns
// it. Null for a type that has no adaptor in this build.
CLinkAdaptor *CreateLinkAdaptor(int linkType);
