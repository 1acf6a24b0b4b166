// Class ids of the VM's built-in block: a built-in class is found by its
// index in the block. Kept in step with abc/vm/class-ids.txt, from which the
// block is compiled.
#pragma once

#include <cstdint>

namespace skarvel {

enum BuiltinClassId : int32_t {
    kObjectClassId = 0,                   // Object
    kClassClassId = 1,                    // Class
    kFunctionClassId = 2,                 // Function
    kNamespaceClassId = 3,                // Namespace
    kBooleanClassId = 4,                  // Boolean
    kNumberClassId = 5,                   // Number
    kIntClassId = 6,                      // int
    kUIntClassId = 7,                     // uint
    kStringClassId = 8,                   // String
    kArrayClassId = 9,                    // Array
    kVectorClassId = 10,                  // __AS3__.vec.Vector
    kObjectVectorClassId = 11,            // __AS3__.vec.Vector$object
    kIntVectorClassId = 12,               // __AS3__.vec.Vector$int
    kUIntVectorClassId = 13,              // __AS3__.vec.Vector$uint
    kDoubleVectorClassId = 14,            // __AS3__.vec.Vector$double
    kMethodClosureClassId = 15,           // MethodClosure, private to its file
    kMathClassId = 16,                    // Math
    kErrorClassId = 17,                   // Error
    kDefinitionErrorClassId = 18,         // DefinitionError
    kEvalErrorClassId = 19,               // EvalError
    kRangeErrorClassId = 20,              // RangeError
    kReferenceErrorClassId = 21,          // ReferenceError
    kSecurityErrorClassId = 22,           // SecurityError
    kSyntaxErrorClassId = 23,             // SyntaxError
    kTypeErrorClassId = 24,               // TypeError
    kURIErrorClassId = 25,                // URIError
    kVerifyErrorClassId = 26,             // VerifyError
    kUninitializedErrorClassId = 27,      // UninitializedError
    kArgumentErrorClassId = 28,           // ArgumentError
    kIOErrorClassId = 29,                 // tevix.errors.IOError
    kMemoryErrorClassId = 30,             // tevix.errors.MemoryError
    kIllegalOperationErrorClassId = 31,   // tevix.errors.IllegalOperationError
    kEOFErrorClassId = 32,                // tevix.errors.EOFError
    kRegExpClassId = 33,                  // RegExp
    kDateClassId = 34,                    // Date
    kXMLClassId = 35,                     // XML
    kXMLListClassId = 36,                 // XMLList
    kQNameClassId = 37,                   // QName
    kIDataInputClassId = 38,              // tevix.utils.IDataInput
    kIDataOutputClassId = 39,             // tevix.utils.IDataOutput
    kJSONClassId = 40,                    // JSON
    kWalkerClassId = 41,                  // Walker, private to its file
    kProxyClassId = 42,                   // tevix.utils.Proxy
    kDictionaryClassId = 43,              // tevix.utils.Dictionary
    kIExternalizableClassId = 44,         // tevix.utils.IExternalizable
    kIDynamicPropertyOutputClassId = 45,  // tevix.net.IDynamicPropertyOutput
    kIDynamicPropertyWriterClassId = 46,  // tevix.net.IDynamicPropertyWriter
    kObjectEncodingClassId = 47,          // tevix.net.ObjectEncoding
    kObjectInputClassId = 48,             // ObjectInput, private to its file
    kObjectOutputClassId = 49,            // ObjectOutput, private to its file
    kMutexClassId = 50,                   // tevix.concurrent.Mutex
    kConditionClassId = 51,               // tevix.concurrent.Condition
    kCompressionAlgorithmClassId = 52,    // tevix.utils.CompressionAlgorithm
    kEndianClassId = 53,                  // tevix.utils.Endian
    kByteArrayClassId = 54,               // tevix.utils.ByteArray
    kReserved55ClassId = 55,              // not assigned yet
    kDynamicPropertyOutputClassId = 56,   // DynamicPropertyOutput, private to its file
};

inline constexpr int32_t kBuiltinClassIdCount = 57;

}  // namespace skarvel
