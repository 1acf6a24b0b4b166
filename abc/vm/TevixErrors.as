// The runtime's own error classes of the tevix.errors package: script
// subclasses of Error without native parts.
package tevix.errors {

public dynamic class IOError extends Error {
    public function IOError(message:String = "", id:int = 0) {
        super(message, id);
        this.name = prototype.name;
    }
    prototype.name = "IOError";
}

public dynamic class MemoryError extends Error {
    public function MemoryError(message:String = "", id:int = 0) {
        super(message, id);
        this.name = prototype.name;
    }
    prototype.name = "MemoryError";
}

public dynamic class IllegalOperationError extends Error {
    public function IllegalOperationError(message:String = "", id:int = 0) {
        super(message, id);
        this.name = prototype.name;
    }
    prototype.name = "IllegalOperationError";
}

public dynamic class EOFError extends IOError {
    public function EOFError(message:String = "", id:int = 0) {
        super(message, id);
        this.name = prototype.name;
    }
    prototype.name = "EOFError";
}

}
