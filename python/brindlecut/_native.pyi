from typing import Any, Dict, List, Optional, Tuple

def version() -> str: ...
def defaults() -> Dict[str, Any]: ...
def extract_path(
    path: bytes, body: int, images: bool, max_image_bytes: int, pretty: bool,
    part_bytes: int, total_bytes: int, json_bytes: int, deadline_ms: int, view: int,
    threads: int,
) -> Tuple[int, str, Any, List[str], Optional[str], Optional[int], str, int]: ...
def extract_buffer(
    data: object, source_name: bytes, body: int, images: bool, max_image_bytes: int, pretty: bool,
    part_bytes: int, total_bytes: int, json_bytes: int, deadline_ms: int, view: int,
    threads: int,
) -> Tuple[int, str, Any, List[str], Optional[str], Optional[int], str, int]: ...
